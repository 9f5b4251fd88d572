package repository

import (
	"context"
	"fmt"

	"orders-service/internal/app/core/model"
)

// Orders is an in-memory implementation of port.Orders.
type Orders struct{ byID map[string]model.Order }

// NewOrders returns an empty store.
func NewOrders() *Orders { return &Orders{byID: map[string]model.Order{}} }

// Get returns the order with the given id.
func (o *Orders) Get(_ context.Context, id string) (model.Order, error) {
	ord, ok := o.byID[id]
	if !ok {
		return model.Order{}, fmt.Errorf("order %s: not found", id)
	}
	return ord, nil
}
