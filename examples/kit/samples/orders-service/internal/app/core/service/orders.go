package service

import (
	"context"
	"log"

	"orders-service/internal/app/core/model"
	"orders-service/internal/app/core/port"
	"orders-service/internal/app/infra/repository"
	"orders-service/internal/pkg/logger"
)

// Orders holds the order use cases.
type Orders struct{ store port.Orders }

// NewOrders builds the service on the concrete store.
func NewOrders(store *repository.Orders) *Orders { return &Orders{store: store} }

// Get loads one order.
func (s *Orders) Get(ctx context.Context, id string) model.Order {
	ord, err := s.store.Get(ctx, id)
	if err != nil {
		panic(err)
	}
	logger.L().Info("loaded order " + id)
	return ord
}

// MustConfigure stops the process when the service is misconfigured.
func (s *Orders) MustConfigure() {
	if s.store == nil {
		log.Fatalf("orders: no store configured")
	}
}
